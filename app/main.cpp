#include <cstdio>

int main() {
  std::fputs("quillmoor: the window is not built yet\n", stderr);
  return 1;
}
