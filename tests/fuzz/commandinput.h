#pragma once
// The input both command-template targets read: template text, a NUL, a folder (may hold "/"), a
// NUL, a file name, a NUL, one byte choosing a harmless command. One corpus serves both.
#include "commandtemplate.h"
#include "fuzzsupport.h"

#include <QString>
#include <QStringList>

namespace tavri::fuzz {

struct CommandInput {
    QString template_text;
    QString folder;  // under the base folder given, one part for each "/"-separated part
    QString file;    // in `folder`
    unsigned choice = 0;  // into harmless_commands()
    bool has_file = false;
};

CommandInput read_command_input(Input& input, const QString& base);

// A template that parses is made of its pieces exactly and expands; one that does not says why.
void check_template_round_trip(const QString& text);

// Commands that print their arguments, NUL-terminated, into `out`, with {filename} unquoted,
// double-quoted, single-quoted, inside sh -c "...", eval "..." and as "$1" of bash -c.
QStringList harmless_commands(const QString& out);
inline constexpr unsigned QUOTED_DOUBLE = 1, QUOTED_SINGLE = 2, FIRST_WORD_ONLY = 5;

}  // namespace tavri::fuzz
