"""What the install tests compare before and after: every path below a folder with the hash of
its content, its link target, or "dir"."""
import hashlib
import os


def tree(root, skip=()):
    """Every path below `root`, relative to it, with the SHA-256 of a file's content, "-> TARGET"
    for a link, or "dir" (a folder's key ends with "/"). Folders named in `skip` (relative paths)
    are left out with what they hold."""
    found = {}
    for folder, dirs, files in os.walk(root):
        here = os.path.relpath(folder, root)
        dirs[:] = [d for d in dirs if os.path.normpath(os.path.join(here, d)) not in skip]
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            if os.path.islink(path):
                found[rel] = "-> " + os.readlink(path)
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    found[rel] = hashlib.sha256(f.read()).hexdigest()
            else:
                found[rel + "/"] = "dir"
    return found
