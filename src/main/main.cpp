#include "app/run.h"

int main() {
  lrk::app::run();
}
