"""Scratch pad: notes kept between runs in the configuration folder."""

import os

TITLES = {"en": "Scratch pad", "ru": "Блокнот", "de": "Notizblock", "ch": "便笺", "hi": "स्क्रैच पैड"}
FILE_NAME = "scratchpad.txt"


def read(path):
    if not os.path.lexists(path):
        return ""
    if not os.path.isfile(path):
        raise OSError("not a regular file")
    with open(path, encoding="utf-8") as stream:
        return stream.read()


def write(path, text):
    """Through a temporary file and a rename, so the old notes stay whole when writing fails."""
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as stream:
        stream.write(text)
    os.replace(temporary, path)


def main(ide):
    path = os.path.join(ide.config_folder(), FILE_NAME)
    page = ide.add_page(TITLES["en"])
    try:
        text = read(path)
    except (OSError, UnicodeDecodeError) as error:
        # Unreadable notes are left alone: never written over with an empty pad.
        page.add_label("Cannot read %s: %s" % (path, error))
        return

    def changed():
        # Every change at once: a pad is small, and nothing typed is lost when the program ends.
        write(path, pad.text)

    pad = page.add_text(text, False, changed)

    def select_language(code):
        page.title = TITLES.get(code, TITLES["en"])

    page.select_language = select_language
