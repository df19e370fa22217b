"""Small pages that the test origins serve."""

# The web app's entry page: reports how it was reached and its size, then its size again after
# each resize.
ENTRY = """<!doctype html><meta charset="utf-8"><title>entry</title>
<body style="background:#0f0f10;color:#eee">entry
<script>
function report(why) {
  fetch("/report?" + new URLSearchParams({
    why: why, page: location.pathname, history: String(history.length),
    width: String(innerWidth), height: String(innerHeight)}));
}
report("load");
var settle = null;
addEventListener("resize", function () {
  clearTimeout(settle);
  settle = setTimeout(function () { report("resize"); }, 300);
});
</script>"""
