#include <cstdio>

int main(int argc, char** argv) {
  std::fprintf(stderr, "pagivo: not built yet\n");
  return 1;
}
