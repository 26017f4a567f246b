#pragma once
// What every fuzz target shares: the application object, a private home, a way to cut one input
// into several values, and a check that ends the run loudly.
//
// Each target defines LLVMFuzzerTestOneInput. Built with clang and -fsanitize=fuzzer it is a
// libFuzzer program; linked with replay_main.cpp (any compiler) it runs the files it is given
// once each, which is how the seed corpus stays a test in the ordinary build.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace tavri::fuzz {

// Makes the application object (offscreen) and points HOME and XDG_CONFIG_HOME into a temporary
// folder, once per process. Returns that folder.
QString setup();

// A fresh, empty folder inside the temporary home, the same one on every call with `name`.
QString scratch_folder(const QString& name);

// Reads an input front to back. Past the end every value is 0 or empty.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte();
    // A number in [0, bound); 0 when bound is 0.
    unsigned below(unsigned bound);
    // The bytes up to the next `separator` (dropped) or to the end.
    QByteArray until(char separator);
    // Everything not read yet.
    QByteArray rest();

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Prints what went wrong with the input and aborts, which both drivers report as a crash.
[[noreturn]] void fail(const char* file, int line, const char* what, const QString& detail);

}  // namespace tavri::fuzz

#define FUZZ_CHECK(condition, detail)                                                 \
    do {                                                                              \
        if (!(condition))                                                             \
            ::tavri::fuzz::fail(__FILE__, __LINE__, #condition, (detail));            \
    } while (false)
