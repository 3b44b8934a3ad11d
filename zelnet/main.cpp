// zelnet: shares a board's headlines with the other boards of a league over echomail.
int main() { return 0; }
