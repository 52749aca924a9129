// Ends with an access violation: the test that runs it expects a failing exit
// code, so a crash of any test program is seen as a failure.
int main()
{
   volatile int* nowhere = nullptr;
   return *nowhere;
}
