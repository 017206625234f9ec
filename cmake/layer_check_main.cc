// The entry of a folder's link check: it is linked, never run. Linking a
// folder's objects with only the folders it may use shows every call that
// reaches elsewhere.
int main() { return 0; }
