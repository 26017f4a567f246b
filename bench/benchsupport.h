#pragma once
// Pieces the benchmarks share: each case runs in a process of its own, so its peak memory is its
// own, and reports one "RESULT key=value ..." line that the driver collects.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace bench {

using Result = QMap<QString, double>;

// VmHWM of this process, in MB.
inline double peak_memory_mb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

inline Result median_of(const QList<Result>& runs)
{
    Result out;
    if (runs.isEmpty())
        return out;
    for (const QString& key : runs.first().keys()) {
        QList<double> values;
        for (const Result& run : runs)
            values << run.value(key);
        out[key] = median(values);
    }
    return out;
}

// Runs this program again with `arguments` in a home of its own (never the user's settings) and
// returns its RESULT line, with the child's wall time as "process_ms".
inline std::optional<Result> run_child(const QStringList& arguments, const QString& home)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return std::nullopt;
    const double process_ms = clock.nsecsElapsed() / 1e6;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        Result result;
        for (const QByteArray& pair : line.mid(7).split(' ')) {
            const auto parts = pair.split('=');
            if (parts.size() == 2)
                result[QString::fromLatin1(parts[0])] = parts[1].toDouble();
        }
        result[QStringLiteral("process_ms")] = process_ms;
        return result;
    }
    return std::nullopt;
}

// The longest time the event loop went without handling a short repeating timer.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        timer_.setInterval(10);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    }
    void start()
    {
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    void stop() { tick(), timer_.stop(); }
    qint64 longest_ms() const { return longest_; }
    // When the longest stall ended, from start().
    qint64 longest_end_ms() const { return longest_end_; }

private:
    void tick()
    {
        const qint64 now = clock_.elapsed();
        if (now - last_ > longest_) {
            longest_ = now - last_;
            longest_end_ = now;
        }
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 longest_end_ = 0;
};

// Ten lines of Python that every highlighting rule meets; "%1" is the line's number.
inline const char* const PYTHON_CODE[] = {
    "class Reader%1(BaseReader):",
    "    \"\"\"Reads records # from a stream of bytes.\"\"\"",
    "    def read_%1(self, stream, size=4096):",
    "        data = stream.read(size)  # one chunk",
    "        if not data or len(data) < 0x10:",
    "            return None  # nothing more to read",
    "        value = int(data[:8], 16) + %1",
    "        print(f'{value} read', file=sys.stderr)",
    "        return self.__parse__(data, 'utf-8')",
    "",
};

inline void write_python_file(const QString& path, int lines)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray out;
    for (int n = 0; n < lines; ++n) {
        out += QByteArray(PYTHON_CODE[n % 10]).replace("%1", QByteArray::number(n / 10));
        out += '\n';
        if (out.size() > (1 << 20)) {
            file.write(out);
            out.clear();
        }
    }
    file.write(out);
}

// A file of one line of `chars` characters of Python code, without a line break.
inline void write_long_line_file(const QString& path, qsizetype chars)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const QByteArray piece = "value = print(self.__x__, 0x1F, 12.5, 'text', None) and ";
    QByteArray out;
    out.reserve(chars + 1);
    while (out.size() < chars)
        out += piece;
    out.truncate(chars);
    file.write(out);
}

}  // namespace bench
