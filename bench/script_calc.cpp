// Expression evaluation throughput: the body of a typical script loop,
// assignments and arithmetic over game variables.
#include <benchmark/benchmark.h>

#include "script/calculator.h"

namespace {

using vnrun::TReturnValue;
using vnrun::TRukCalculation;

void DeclareLoopVariables(TRukCalculation& calc) {
  calc.Declare("i", "", false, 7, vnrun::TScope::Game, vnrun::TValueKind::Integer, 0);
  calc.Declare("a[16]", "", false, 7, vnrun::TScope::Game, vnrun::TValueKind::Integer, 0);
  calc.Declare("s", "", false, 7, vnrun::TScope::Game, vnrun::TValueKind::String, 0);
  calc.Declare("n", "", false, 7, vnrun::TScope::Local, vnrun::TValueKind::Integer, 1);
}

// One simple assignment per iteration.
void BM_SimpleAssignment(benchmark::State& state) {
  TRukCalculation calc;
  DeclareLoopVariables(calc);
  TReturnValue v;
  for (auto _ : state) {
    calc.Calculate("i=i+1", 0, v);
    benchmark::DoNotOptimize(v.Int);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimpleAssignment);

// A loop body: counter, array update, comparison, local variable and a text
// that is reset every 64 steps. Items are evaluated expressions.
void BM_LoopBody(benchmark::State& state) {
  TRukCalculation calc;
  DeclareLoopVariables(calc);
  TReturnValue v;
  int64_t evaluations = 0;
  for (auto _ : state) {
    calc.Calculate("i=i+1", 1, v);
    calc.Calculate("a[i%16]=a[i%16]+i*3", 1, v);
    calc.Calculate("n=(i&63)==0", 1, v);
    calc.Calculate("s=s&\"x\"", 1, v);
    evaluations += 4;
    if (calc.Calculate("n", 1).Int == 1) {
      calc.Calculate("s=\"\"", 1, v);
      ++evaluations;
    }
    ++evaluations;
    benchmark::DoNotOptimize(v.Int);
  }
  state.SetItemsProcessed(evaluations);
}
BENCHMARK(BM_LoopBody);

}  // namespace

BENCHMARK_MAIN();
