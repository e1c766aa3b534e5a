#include "MainServices.h"

MainServices& Services() {
    static MainServices services;
    return services;
}

// The place where the phone link, the update check and the login plug in
// once they exist; until then their slots stay empty and the main window
// runs without them.
void InstallMainServices() {}
