#pragma once
// Whether the Git repository client can be used. Git's commands and marks are offered only then.
// libgit2 (with its certificate store, a noticeable part of a start) is initialised when this is
// first asked, not when the program starts.
#include <optional>

class GitAvailability {
public:
    operator bool() const;
    // Tests pretend either way.
    GitAvailability& operator=(bool available)
    {
        forced_ = available;
        return *this;
    }

private:
    std::optional<bool> forced_;
};

extern GitAvailability GIT_INSTALLED;
