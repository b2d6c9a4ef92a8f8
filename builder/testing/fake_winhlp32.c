/* A program that only carries the stand-in viewer's version description. */
int main(void) { return 0; }
