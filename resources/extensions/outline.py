"""Outline: the classes and functions of the current Python file; a click goes to the line."""

TITLES = {"en": "Outline", "ru": "Структура", "de": "Gliederung", "ch": "大纲", "hi": "रूपरेखा"}
EMPTY = {
    "en": "No Python file",
    "ru": "Нет файла Python",
    "de": "Keine Python-Datei",
    "ch": "没有 Python 文件",
    "hi": "कोई Python फ़ाइल नहीं",
}
LARGE = {
    "en": "Too large for an outline",
    "ru": "Слишком большой файл для структуры",
    "de": "Zu groß für eine Gliederung",
    "ch": "文件太大，无法显示大纲",
    "hi": "रूपरेखा के लिए बहुत बड़ी फ़ाइल",
}
# Parsing runs on the window's thread: a larger file would freeze the window at every switch.
LARGEST = 2_000_000
# While typing, a pause re-parses the file: only where that costs no noticeable time.
LIVE_LARGEST = 60_000
DEFINITION = r"^([ \t]*)(class|def|async[ \t]+def)[ \t]+([A-Za-z_][A-Za-z_0-9]*)"


def entries(text):
    """(depth, kind, name, line) of every class and function, in file order."""
    try:
        import ast

        tree = ast.parse(text)
    except (SyntaxError, ValueError):
        # A file being edited may not parse; its definitions still have their shape.
        import re

        found = []
        indents = []
        for number, line in enumerate(text.splitlines(), 1):
            match = re.match(DEFINITION, line)
            if match:
                width = len(match.group(1).expandtabs())
                while indents and indents[-1] >= width:
                    indents.pop()
                found.append((len(indents), match.group(2).split()[0], match.group(3), number))
                indents.append(width)
        return found
    found = []

    def visit(node, depth):
        for child in ast.iter_child_nodes(node):
            if isinstance(child, ast.ClassDef):
                found.append((depth, "class", child.name, child.lineno))
                visit(child, depth + 1)
            elif isinstance(child, (ast.FunctionDef, ast.AsyncFunctionDef)):
                kind = "async" if isinstance(child, ast.AsyncFunctionDef) else "def"
                found.append((depth, kind, child.name, child.lineno))
                visit(child, depth + 1)

    visit(tree, 0)
    return found


def main(ide):
    page = ide.add_page(TITLES["en"])
    note = page.add_label("")
    lines = []

    def go(index, text):
        if 0 <= index < len(lines):
            ide.go_to_line(lines[index])

    view = page.add_list([], go)

    def refresh(path=None):
        path = ide.current_file()
        lines.clear()
        if not path or not path.endswith((".py", ".pyw")):
            view.items = []
            note.text = EMPTY.get(ide.language(), EMPTY["en"])
            return
        if (ide.current_length() or 0) > LARGEST:
            view.items = []
            note.text = LARGE.get(ide.language(), LARGE["en"])
            return
        found = entries(ide.current_text() or "")
        lines.extend(line for _, _, _, line in found)
        view.items = ["    " * depth + kind + " " + name for depth, kind, name, _ in found]
        note.text = path.rsplit("/", 1)[-1]

    def select_language(code):
        page.title = TITLES.get(code, TITLES["en"])
        refresh()

    def edited(path):
        # Only the current tab is shown; a larger file follows at its save or the next switch.
        if path == ide.current_file() and (ide.current_length() or 0) <= LIVE_LARGEST:
            refresh()

    page.select_language = select_language
    ide.on_tab_changed(refresh)
    ide.on_tab_edited(edited)
    # A large file's text comes in after its tab is shown.
    ide.on_tab_opened(refresh)
    ide.on_tab_saved(refresh)
    refresh()
