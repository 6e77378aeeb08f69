#include "example.h"

void Example::Init() {}
void Example::Update() {}
void Example::Draw() {}
