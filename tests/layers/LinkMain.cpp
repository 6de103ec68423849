// Links one layer whole; see the velmor_*_links targets.
int main() { return 0; }
