// The data objects in one run: a replace entry rewriting the next line, a
// search folder finding a data file, a file's value, a list read, sorted,
// joined and written out, math, and the label logs.
@@reset
@@top
\gvar,rep,r
\gvar,path,p
\gvar,file,f
\gvar,list,ls
\gvar,math,m
\gvar,slog,sl
\gvar,flog,fl
\gvar,int,volume,lines,sine,power,biggest,mark,locked
\gvar,str,greeting,found,joined
\scp,r
\a,{Hello},{Good night},0
\cal,greeting="hello world"
\i
\scp,p
\a,{data}
\scp,f
\l,{settings.txt}
\g,{volume}
\cal,volume=ResultInt[0]
\?l
\cal,found=ResultStr[0]
\scp,ls
\l,{names.txt}
\a,{Cid}
\sort
\txt,{,}
\cal,joined=ResultStr[0]
\?c
\cal,lines=ResultInt[0]
\stf,{SaveData\names.txt}
\stf,{out\names.txt}
\scp,m
\sin,1571
\cal,sine=ResultInt[0]
\pow,2,10
\cal,power=ResultInt[0]
\max,3,9,4
\cal,biggest=ResultInt[0]
\scp,sl
\s,{Chapter1},12
\g,{CHAPTER1}
\cal,mark=ResultInt[0]
\scp,fl
\a,{.txt}
\lk,1
\?lk
\cal,locked=ResultInt[0]
