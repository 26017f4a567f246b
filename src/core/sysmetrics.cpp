/*
 * Reads processor and memory counters from the operating system and turns them into the figures a
 * monitor shows. One of four platform branches supplies the three readers; the Linux one passes
 * /proc text to the parsers, which compile on every platform. A reader that fails gives nullopt
 * rather than zeros. The processor counters are cumulative, so a percentage needs two readings,
 * and CpuSampler keeps the earlier one between calls.
 */
#include "sysmetrics.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>

#if defined(Q_OS_WIN)
// Must stand before psapi.h, which reads it to choose the K32 names that kernel32 exports.
#define PSAPI_VERSION 2
#include <windows.h>
#include <psapi.h>
#elif defined(Q_OS_MACOS)
#include <libproc.h>
#include <mach/mach.h>
#include <sys/sysctl.h>
#include <unistd.h>
#elif defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace tavri {

qint64 own_process_id()
{
    return QCoreApplication::applicationPid();
}

qint64 bytes_to_mb(double bytes)
{
    return static_cast<qint64>(bytes / 1024 / 1024);
}

double cpu_percent(const CpuTimes& before, const CpuTimes& after)
{
    // The counters are unsigned, so a reading that went backwards would wrap to a huge difference,
    // and an equal total would divide by zero.
    if (after.total <= before.total || after.busy < before.busy)
        return 0.0;
    // From busy 100 of 400 to busy 150 of 600, this is 100 * 50 / 200 = 25 percent.
    const double percent = 100.0 * double(after.busy - before.busy) / double(after.total - before.total);
    return qBound(0.0, percent, 100.0);
}

CpuSampler::CpuSampler() : previous_(read_cpu_times()) {}

double CpuSampler::sample()
{
    const auto now = read_cpu_times();
    const double percent = (now && previous_) ? cpu_percent(*previous_, *now) : 0.0;
    // A failed reading leaves the old baseline, so the next good sample covers the whole gap. If
    // the constructor's reading failed, the first good one gives 0 and becomes the baseline.
    if (now)
        previous_ = now;
    return percent;
}

namespace {

// A file that can't be opened gives empty text, which each parser below answers with nullopt.
QByteArray read_proc_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The whole field must be a decimal number that fits 64 bits; otherwise nullopt, so a bad field is
// not taken for 0.
std::optional<quint64> to_number(const QByteArray& text)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

}  // namespace

std::optional<CpuTimes> parse_proc_stat(const QByteArray& text)
{
    // "cpu  user nice system idle iowait irq softirq steal guest guest_nice": guest time is
    // already counted in user and nice, idle and iowait are the machine waiting.
    for (const QByteArray& line : text.split('\n')) {
        // Collapsing the double space after "cpu" puts the first value at index 1. The exact match
        // passes over per-core lines such as "cpu0".
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields.first() != "cpu")
            continue;
        QList<quint64> values;
        // Stops at steal, the eighth value, so that guest time isn't added twice.
        for (qsizetype i = 1; i < fields.size() && i <= 8; ++i) {
            const auto value = to_number(fields[i]);
            if (!value)
                return std::nullopt;
            values.append(*value);
        }
        if (values.size() < 4)
            return std::nullopt;
        CpuTimes times;
        for (quint64 value : values)
            times.total += value;
        const quint64 idle = values[3] + (values.size() > 4 ? values[4] : 0);
        // For "cpu 100 0 50 800 50" the total is 1000, idle is 800 + 50 and busy is 150. Without
        // an iowait field, idle stands alone.
        times.busy = times.total - idle;
        return times;
    }
    return std::nullopt;
}

std::optional<MemoryInfo> parse_meminfo(const QByteArray& text)
{
    std::optional<quint64> total;
    std::optional<quint64> available;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields[0] == "MemTotal:")
            total = to_number(fields[1]);
        else if (fields[0] == "MemAvailable:")
            available = to_number(fields[1]);
    }
    // Available above total would wrap in the unsigned subtraction below.
    if (!total || !available || *available > *total)
        return std::nullopt;
    // The file counts in units of 1024 bytes: 8000 total and 3000 available give 8192000 and
    // 5120000 bytes.
    return MemoryInfo{*total * 1024, (*total - *available) * 1024};
}

std::optional<quint64> parse_statm_resident(const QByteArray& text, quint64 page_size)
{
    const QList<QByteArray> fields = text.simplified().split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    const auto pages = to_number(fields[1]);
    if (!pages)
        return std::nullopt;
    return *pages * page_size;
}

#if defined(Q_OS_WIN)

namespace {
quint64 filetime_ticks(const FILETIME& time)
{
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    return (quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
}  // namespace

std::optional<CpuTimes> read_cpu_times()
{
    FILETIME idle, kernel, user;
    if (!GetSystemTimes(&idle, &kernel, &user))
        return std::nullopt;
    // Kernel time includes idle time.
    const quint64 total = filetime_ticks(kernel) + filetime_ticks(user);
    // With kernel 900, of which idle is 800, and user 100, the total is 1000 and busy is 200.
    return CpuTimes{total - filetime_ticks(idle), total};
}

std::optional<MemoryInfo> read_memory()
{
    MEMORYSTATUSEX status{};
    // The call fails unless the structure's size is filled in first.
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status))
        return std::nullopt;
    return MemoryInfo{status.ullTotalPhys, status.ullTotalPhys - status.ullAvailPhys};
}

std::optional<quint64> resident_memory(qint64 pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return std::nullopt;
    PROCESS_MEMORY_COUNTERS counters{};
    const BOOL ok = K32GetProcessMemoryInfo(process, &counters, sizeof(counters));
    // Closed before the result is checked, so the failure path releases the handle too.
    CloseHandle(process);
    if (!ok)
        return std::nullopt;
    return quint64(counters.WorkingSetSize);
}

#elif defined(Q_OS_LINUX)

std::optional<CpuTimes> read_cpu_times()
{
    return parse_proc_stat(read_proc_file(QStringLiteral("/proc/stat")));
}

std::optional<MemoryInfo> read_memory()
{
    return parse_meminfo(read_proc_file(QStringLiteral("/proc/meminfo")));
}

std::optional<quint64> resident_memory(qint64 pid)
{
    const long page_size = sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1, which would become an enormous page size once cast to
    // unsigned.
    if (page_size <= 0)
        return std::nullopt;
    return parse_statm_resident(read_proc_file(QStringLiteral("/proc/%1/statm").arg(pid)), quint64(page_size));
}

#elif defined(Q_OS_MACOS)

std::optional<CpuTimes> read_cpu_times()
{
    host_cpu_load_info_data_t load{};
    // Goes in as the buffer's capacity, counted in integers rather than bytes.
    mach_msg_type_number_t count = HOST_CPU_LOAD_INFO_COUNT;
    if (host_statistics(mach_host_self(), HOST_CPU_LOAD_INFO, host_info_t(&load), &count) != KERN_SUCCESS)
        return std::nullopt;
    CpuTimes times;
    for (int state = 0; state < CPU_STATE_MAX; ++state)
        times.total += load.cpu_ticks[state];
    times.busy = times.total - load.cpu_ticks[CPU_STATE_IDLE];
    return times;
}

std::optional<MemoryInfo> read_memory()
{
    quint64 total = 0;
    size_t size = sizeof(total);
    if (sysctlbyname("hw.memsize", &total, &size, nullptr, 0) != 0)
        return std::nullopt;
    vm_statistics64_data_t vm{};
    mach_msg_type_number_t count = HOST_VM_INFO64_COUNT;
    if (host_statistics64(mach_host_self(), HOST_VM_INFO64, host_info64_t(&vm), &count) != KERN_SUCCESS)
        return std::nullopt;
    const quint64 page = quint64(sysconf(_SC_PAGESIZE));
    // Inactive pages count as available along with free ones. The cast makes the sum and product
    // 64-bit.
    const quint64 available = (quint64(vm.free_count) + vm.inactive_count) * page;
    return MemoryInfo{total, available < total ? total - available : 0};
}

std::optional<quint64> resident_memory(qint64 pid)
{
    proc_taskinfo info{};
    // The call returns the number of bytes it filled in, so anything but the full size means no
    // usable answer.
    if (proc_pidinfo(int(pid), PROC_PIDTASKINFO, 0, &info, sizeof(info)) != int(sizeof(info)))
        return std::nullopt;
    return quint64(info.pti_resident_size);
}

#else

// With no reading on other platforms, CpuSampler::sample() stays at 0.
std::optional<CpuTimes> read_cpu_times()
{
    return std::nullopt;
}

std::optional<MemoryInfo> read_memory()
{
    return std::nullopt;
}

std::optional<quint64> resident_memory(qint64)
{
    return std::nullopt;
}

#endif

}  // namespace tavri
