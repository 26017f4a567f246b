#pragma once
// Command templates: one command line in which {filename} stands for a file's full path and a
// doubled brace for one brace. Any other brace makes the template malformed.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace tavri {

// One piece of a parsed template: literal text, or the {filename} placeholder.
struct TemplatePiece {
    QString literal;
    bool placeholder = false;

    bool operator==(const TemplatePiece& other) const = default;
};

using CommandTemplate = QList<TemplatePiece>;

// The pieces of `text`, or nothing (with a reason in `error`) when a brace is neither part of
// {filename} nor doubled.
std::optional<CommandTemplate> parse_command_template(const QString& text, QString* error = nullptr);

// Builds the command line: literal pieces as they are, each placeholder replaced by what
// `insert` gives for it. `insert` sees the command line built so far, so it can tell the quoting
// context the placeholder stands in.
QString expand_command_template(const CommandTemplate& pieces,
                                const std::function<QString(const QString& before)>& insert);

// The command line with the path inserted unchanged, as the template's author wrote it.
std::optional<QString> expand_command_template(const QString& text, const QString& filename,
                                               QString* error = nullptr);

}  // namespace tavri
