// Time of one CustomProgress::setvalue: the news window's two bars (style 0)
// and a large bar in the two sine styles.
#include <benchmark/benchmark.h>

#include <memory>

#include "progressbar/custom_progress.h"

namespace {

// One bar to time: its size in pixels, its mode (the style number the benchmark names use: 0, 3 or
// 4), and the three colors that become seccolor, maincolor and backcolor.
struct BarSetup {
  int w, h, mode;
  platform::Color sec, main, back;
};

std::unique_ptr<CustomProgress> makeBar(const BarSetup& s) {
  auto b = std::make_unique<CustomProgress>("bench");
  b->setBounds(0, 0, s.w, s.h);
  b->seccolor = s.sec;
  b->maincolor = s.main;
  b->backcolor = s.back;
  b->maximum = 100;
  b->mode = s.mode;
  b->direction = 0;
  b->sinamplitude = 60;
  b->sinlen = 50;
  b->Open();
  return b;
}

// The value walks 0, 1, ... 100 and then wraps to 0, so no call repeats the previous value.
// Reading Backdrop() after each call keeps the work from being optimized away, and a bar that ends
// with no backdrop marks the run as failed.
void runSetvalue(benchmark::State& state, const BarSetup& s) {
  auto b = makeBar(s);
  int v = 0;
  for (auto _ : state) {
    b->setvalue(static_cast<float>(v));
    v = v == 100 ? 0 : v + 1;
    benchmark::DoNotOptimize(b->Backdrop().get());
  }
  if (!b->Backdrop()) state.SkipWithError("no backdrop");
}

void BM_Setvalue_P1_70x10(benchmark::State& state) { runSetvalue(state, {70, 10, 0, 0xADA4A4, 0xAAA59D, 0xFFFFFF}); }
void BM_Setvalue_P11_70x3(benchmark::State& state) { runSetvalue(state, {70, 3, 0, 0xDE0116, 0xFFFFFF, 0xFFF5F8}); }
void BM_Setvalue_Style3_1000x40(benchmark::State& state) {
  runSetvalue(state, {1000, 40, 3, 0x000000, 0x3366CC, 0xFFFFFF});
}
void BM_Setvalue_Style4_1000x40(benchmark::State& state) {
  runSetvalue(state, {1000, 40, 4, 0x000000, 0x3366CC, 0xFFFFFF});
}

BENCHMARK(BM_Setvalue_P1_70x10);
BENCHMARK(BM_Setvalue_P11_70x3);
BENCHMARK(BM_Setvalue_Style3_1000x40);
BENCHMARK(BM_Setvalue_Style4_1000x40);

}  // namespace

BENCHMARK_MAIN();
