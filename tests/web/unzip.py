# Unpacks a ZIP file into a folder, every member's CRC checked first, for the web tests:
#   python3 unzip.py FILE.zip FOLDER
# Python's zipfile is a reader of its own, not the page's writer.
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1]) as archive:
    bad = archive.testzip()
    if bad is not None:
        sys.exit('bad CRC: ' + bad)
    archive.extractall(sys.argv[2])
