// The replace object's entries rewrite each line as it is entered: every
// line after the one that adds them is read through them.
@@reset
@@top
\gvar,int,pieces,marked,zz
\gvar,str,said,shout
\gvar,rep,r
\scp,r\a,{s/plain/rewritten/},{},2\a,{m/zz=/},{\cal,marked=1},1\a,{/~/},{\cal,pieces=pieces+1},3\a,{tr/q/Q/},{},4
\cal,said="plain"
\cal,shout="quiet"
\cal,zz=5
\cal,said=said+"!"~\cal,shout=shout+"?"
