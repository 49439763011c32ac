#include "analysis/latency/probe_correlator.h"

#include <fftw3.h>

#include <complex>
#include <mutex>

namespace {

std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}

// An FFTW buffer, freed with its owner.
template <typename T>
struct FftwArray {
  explicit FftwArray(std::size_t n) : data(static_cast<T*>(fftw_malloc(sizeof(T) * n))) {}
  ~FftwArray() { fftw_free(data); }
  FftwArray(const FftwArray&) = delete;
  FftwArray& operator=(const FftwArray&) = delete;
  T* data;
};

// A real-to-half-complex transform of n points (or back), made and
// destroyed under the planner's lock.
class Plan {
 public:
  Plan(int n, double* real, fftw_complex* spectrum, bool forward) {
    std::lock_guard lock(PlannerLock());
    m_plan = forward ? fftw_plan_dft_r2c_1d(n, real, spectrum, FFTW_ESTIMATE)
                     : fftw_plan_dft_c2r_1d(n, spectrum, real, FFTW_ESTIMATE);
  }
  ~Plan() {
    std::lock_guard lock(PlannerLock());
    fftw_destroy_plan(m_plan);
  }
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;
  void Run() const { fftw_execute(m_plan); }

 private:
  fftw_plan m_plan;
};

std::size_t PowerOfTwoAtLeast(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p *= 2;
  return p;
}

// The half spectrum (n / 2 + 1 bins) of `count` values zero-padded to n.
std::vector<std::complex<double>> Spectrum(const double* values, std::size_t count, std::size_t n) {
  FftwArray<double> real(n);
  FftwArray<fftw_complex> out(n / 2 + 1);
  Plan plan(static_cast<int>(n), real.data, out.data, true);
  for (std::size_t i = 0; i < n; ++i) real.data[i] = i < count ? values[i] : 0.0;
  plan.Run();
  std::vector<std::complex<double>> spectrum(n / 2 + 1);
  for (std::size_t k = 0; k <= n / 2; ++k) spectrum[k] = {out.data[k][0], out.data[k][1]};
  return spectrum;
}

}  // namespace

std::vector<double> ProbeCorrelator::Correlate(const double* segment, std::size_t n) const {
  const std::size_t length = m_probe.size();
  if (length == 0 || n < length) return {};
  // No lag that is kept wraps around: lag + i < n <= size.
  const std::size_t size = PowerOfTwoAtLeast(n);
  const std::vector<std::complex<double>> s = Spectrum(segment, n, size);
  const std::vector<std::complex<double>> p = Spectrum(m_probe.data(), length, size);

  // The cross spectrum, zero-padded to kUpsample times the length: its
  // inverse is the correlation between the frames as well as at them. The
  // last bin stands for both signs of the half rate and is halved.
  const std::size_t fine = size * kUpsample;
  FftwArray<fftw_complex> spectrum(fine / 2 + 1);
  FftwArray<double> out(fine);
  Plan plan(static_cast<int>(fine), out.data, spectrum.data, false);
  for (std::size_t k = 0; k <= fine / 2; ++k) {
    std::complex<double> v = 0;
    if (k <= size / 2) v = s[k] * std::conj(p[k]) / static_cast<double>(size);
    if (k == size / 2) v *= 0.5;
    spectrum.data[k][0] = v.real();
    spectrum.data[k][1] = v.imag();
  }
  plan.Run();
  const std::size_t lags = (n - length) * kUpsample + 1;
  return std::vector<double>(out.data, out.data + lags);
}
