// Does nothing: the depth tests measure how deep the loader alone takes the
// stack of a program that links the C library and nothing else.
int main() { return 0; }
