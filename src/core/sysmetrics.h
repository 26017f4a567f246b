#pragma once
// Process and system figures for the system monitor: processor use since the previous reading,
// total and used physical memory, and a process's resident memory. Each comes from the platform
// through one small function per operating system; on Linux from /proc.
#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace tavri {

// Bytes to whole megabytes (1 MB = 1,048,576 bytes), cut toward zero.
qint64 bytes_to_mb(double bytes);

// Cumulative processor time of the whole machine, in the platform's ticks.
struct CpuTimes {
    quint64 busy = 0;
    quint64 total = 0;
};

struct MemoryInfo {
    quint64 total = 0;  // bytes
    quint64 used = 0;   // bytes
};

std::optional<CpuTimes> read_cpu_times();
std::optional<MemoryInfo> read_memory();
// The resident memory of process `pid` in bytes.
std::optional<quint64> resident_memory(qint64 pid);
qint64 own_process_id();

// Processor use in percent between two readings; 0 when no time passed between them.
double cpu_percent(const CpuTimes& before, const CpuTimes& after);

// Gives the processor use since its previous sample without waiting; the first sample measures
// from the sampler's construction.
class CpuSampler {
public:
    CpuSampler();
    double sample();

private:
    std::optional<CpuTimes> previous_;
};

// Parsers of the Linux /proc files, kept apart so they can be checked on fixed texts.
std::optional<CpuTimes> parse_proc_stat(const QByteArray& text);
std::optional<MemoryInfo> parse_meminfo(const QByteArray& text);
// The resident page count (second field) of /proc/<pid>/statm times the page size.
std::optional<quint64> parse_statm_resident(const QByteArray& text, quint64 page_size);

}  // namespace tavri
