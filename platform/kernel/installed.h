// Installed<Service>: the one way a service of the platform is installed.
//
// A service (the clock, the wave backend, the memory, the message box, the
// shell, the tone, the time of day, the program's path) is an interface
// whose calls go to the instance installed now, else to the service's
// default: the real one, which its library names by defining
// InstalledDefault<Service>(). The program runs on the defaults (main()
// installs the ALSA devices); a test installs its double for a scope:
//
//   VirtualClock clock;
//   Installed<Clock>::Scope installed(clock);  // or ScopedClock
//
// THREAD SAFETY: Current and Swap may be called from any thread; the swap
// is atomic, and a thread that sees the new instance sees it constructed.
// Installing and removing belong to one thread at a time (a test's set-up
// and tear-down), while no other thread is in a call of the instance being
// removed.
#pragma once

#include <atomic>

// The service's default, defined by the library of the service.
template <class Service>
Service& InstalledDefault();

template <class Service>
class Installed {
 public:
  // The installed instance, else the default.
  static Service& Current() {
    Service* service = s_current.load(std::memory_order_acquire);
    return service ? *service : InstalledDefault<Service>();
  }

  // Installs `service` (null: back to the default); returns the instance
  // installed before, null for the default.
  static Service* Swap(Service* service) {
    return s_current.exchange(service, std::memory_order_acq_rel);
  }

  // Installs a service for the scope's life; then the one before is back.
  class Scope {
   public:
    explicit Scope(Service& service) : m_previous(Swap(&service)) {}
    ~Scope() { Swap(m_previous); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Service* m_previous;
  };

 private:
  static inline constinit std::atomic<Service*> s_current{nullptr};
};
