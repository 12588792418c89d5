// The misc object on the game's own files: a data file copied out into the
// game folder, read back as present, the manual handed to the desktop, and
// a program and an outside file refused.
@@reset
@@top
\gvar,int,copied,missing,pack
\gvar,str,folder
\scp,misc
\gcd
\cal,folder=ResultStr[0]
\ptof,"notes.txt","Copied\notes.txt"
\gfe,folder+"copied\NOTES.TXT"
\cal,copied=ResultInt[0]
\gfe,"/etc/passwd"
\cal,missing=ResultInt[0]
\glpk,0
\cal,pack=ResultInt[0]
\exct,"manual.html","-fullscreen"
\exct,"setup.exe"
\exct,"/etc/passwd"
