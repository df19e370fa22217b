#include "app/run.h"
#include "core/program_state.h"

int main() {
  // What the program keeps while it runs (its windows, listeners, timers) belongs to this.
  lrk::ProgramState state;
  lrk::app::run();
}
