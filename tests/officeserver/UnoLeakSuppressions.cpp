// Under LeakSanitizer: the UNO runtime keeps its type descriptions and their names for the life
// of the process (bootstrapped once, never torn down), which the leak check reports at exit.
// Only allocations made inside the runtime's own libraries are left out.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libuno_cppu.so\nleak:libuno_sal.so\n"; }
