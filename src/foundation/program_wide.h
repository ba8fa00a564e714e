#pragma once
// One way to have a program-wide instance: the running program owns it and installs it here for as long
// as it lives; `shared()` of the class only reaches that one. Several programs in one process (tests,
// script runs) each own their instances and install none, so nothing leaks from one program to the next.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv {

template <typename T>
class ProgramWide {
public:
    // The installed instance; throws `std::logic_error` naming `what` when no program installed one.
    static T& get(const char* what) {
        if (!instance_)
            throw std::logic_error(std::string(what) + " has no program-wide instance: no program installed one");
        return *instance_;
    }
    static T* find() noexcept { return instance_; }

    // Installs `instance` for the life of the guard; the one installed before comes back afterwards.
    class Installation {
    public:
        explicit Installation(T& instance) : previous_(instance_) { instance_ = &instance; }
        ~Installation() { instance_ = previous_; }
        Installation(const Installation&) = delete;
        Installation& operator=(const Installation&) = delete;

    private:
        T* previous_;
    };

private:
    static inline T* instance_ = nullptr;
};

// The installations of an owner that installs several instances: each lasts until the set ends, and they
// end in the reverse order of their making, so an instance installed twice gives back the one before both.
class ProgramWideInstallations {
public:
    ProgramWideInstallations() = default;
    ~ProgramWideInstallations() {
        while (!installations_.empty()) installations_.pop_back();
    }
    ProgramWideInstallations(const ProgramWideInstallations&) = delete;
    ProgramWideInstallations& operator=(const ProgramWideInstallations&) = delete;

    template <typename T>
    void install(T& instance) {
        installations_.push_back(std::make_unique<Held<T>>(instance));
    }

private:
    struct Installed {
        virtual ~Installed() = default;
    };
    template <typename T>
    struct Held final : Installed {
        explicit Held(T& instance) : installation(instance) {}
        typename ProgramWide<T>::Installation installation;
    };
    std::vector<std::unique_ptr<Installed>> installations_;
};

}  // namespace qv
