// The launcher. Until its main window exists it only says what it is.
#include <cstdio>

int main() {
  std::puts("harbor3: Japanese business-form printing components and their launcher.");
  std::puts("The launcher's window is not built yet; the component libraries and their tests are.");
  return 0;
}
