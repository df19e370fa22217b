#include "lib/run.h"

int main() {
  lrk::lib::run();
}
