"""A test "browser" that plays the sign-in provider. The desktop starts it with an
authorization URL; it records that URL and then does what `<dir>/browser-mode` says:
"hold" (the user is still signing in: nothing more) or "answer CODE" (the user signed in: the
provider redirects to the URL's redirect_to target, which launches larkfold with it plus
"?code=CODE"). Each callback URL it sends is recorded too.

usage: provider_browser.py DIR LARKFOLD URL...
"""
import os
import subprocess
import sys
import urllib.parse


def main():
    folder, larkfold, urls = sys.argv[1], sys.argv[2], sys.argv[3:]
    try:
        with open(os.path.join(folder, "browser-mode")) as f:
            mode = f.read().split()
    except FileNotFoundError:
        mode = ["hold"]
    for url in urls:
        with open(os.path.join(folder, "browser-opened.txt"), "a") as f:
            f.write(url + "\n")
        if mode[0] != "answer":
            continue
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(url).query)
        target = query["redirect_to"][0]
        callback = target + ("&" if "?" in target else "?") + "code=" + mode[1]
        with open(os.path.join(folder, "browser-callbacks.txt"), "a") as f:
            f.write(callback + "\n")
        subprocess.run([larkfold, callback], stdin=subprocess.DEVNULL, timeout=30)


if __name__ == "__main__":
    main()
