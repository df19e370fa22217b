"""Small pages that the test origins serve."""

# The web app's entry page: reports how it was reached and what the shell told it.
ENTRY = """<!doctype html><meta charset="utf-8"><title>entry</title>
<body style="background:#0f0f10;color:#eee">entry
<script>
fetch("/report?" + new URLSearchParams({
  page: location.pathname, history: String(history.length),
  width: String(innerWidth), height: String(innerHeight)}));
</script>"""


def report_page(extra_script=""):
    return ENTRY.replace("</script>", extra_script + "</script>")
