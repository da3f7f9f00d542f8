#include <cstdio>

int main() {
  std::fputs("quillmoor-server: the server is not built yet\n", stderr);
  return 1;
}
