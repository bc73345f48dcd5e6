// The entry point of the link checks: each links one library whole, with
// only the libraries below it, so that a call upward is an undefined
// reference.
int main() { return 0; }
