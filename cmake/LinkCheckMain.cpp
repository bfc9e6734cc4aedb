// Linked with every object of one engine folder and only the folders that folder declares: an
// undefined symbol here is a call up (or across) the engine's layers.
int main() { return 0; }
