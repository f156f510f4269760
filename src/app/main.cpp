#include "app/run.h"
#include "app/run_context.h"

int main(int argc, char** argv) {
  RunContext ctx;
  return runNoltSV(ctx, argc, argv);
}
