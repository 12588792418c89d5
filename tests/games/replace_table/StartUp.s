// The reader's replace table rewrites each line as it is entered. The test
// adds its entries while the game waits; every line after the wait is read
// through them.
@@reset
@@top
\gvar,int,pieces,marked,zz
\gvar,str,said,shout
\wait,100
\cal,said="plain"
\cal,shout="quiet"
\cal,zz=5
\cal,said=said+"!"~\cal,shout=shout+"?"
