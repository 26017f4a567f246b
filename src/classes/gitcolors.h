#pragma once
// The colours of Git's marks, shared by the file tree, the editor's gutter and the diff window:
// mid tones that read on the light and the dark style alike.
#include <QColor>

namespace tavri::git_colors {

inline QColor added() { return QColor(0x3f, 0xb9, 0x50); }
inline QColor changed() { return QColor(0x3d, 0x8b, 0xe0); }
inline QColor removed() { return QColor(0xe0, 0x4a, 0x3f); }
inline QColor staged() { return QColor(0x2f, 0xa8, 0x8a); }
inline QColor conflicted() { return QColor(0xd0, 0x30, 0xc0); }
inline QColor hunk() { return QColor(0x9a, 0x6c, 0xd8); }

}  // namespace tavri::git_colors
