// The program that links every object of the core and nothing else (see
// CMakeLists.txt): it only has to link.
int main() { return 0; }
