// A program of nothing: linked with every object of one floor's library and
// only the floors below it, it fails to build when the floor calls up.
int main() {
    return 0;
}
