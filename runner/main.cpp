#include <cstdio>

int main()
{
    std::puts("Zelvane 1.0 (V219) : la fenêtre du programme n'est pas encore disponible dans cette version.");
    return 0;
}
