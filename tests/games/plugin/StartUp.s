// A plug-in object driven from the script: "echo" doubles each integer and
// marks each text, answering them as results.
@@reset
@@top
\gvar,int,before,doubled
\gvar,str,marked
\cal,before=1
\gvar,counter,c
\scp,c
\echo,21,"hi"
\cal,doubled=ResultInt[0],marked=ResultStr[1]
