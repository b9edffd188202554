// Linked with one whole library and the libraries it declares: the build
// fails here when the library calls anything else of the system.
int main()
{
    return 0;
}
