#pragma once
// Plugs the features into the layers below them: the LAN controller and the
// effect engine into the request pipeline, the account sync into the
// preference store, the bridge profiles into the bridge client and the relay.
// The program's entry point and the test harness install it as the program's
// wiring (`Program::setWiring`), so that every fresh program is wired alike.
void zelvaneWireFeatures();
