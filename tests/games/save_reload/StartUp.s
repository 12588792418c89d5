// A game of many variables saved once and loaded twice: the second load reads
// into the storage the first one left behind, and each gives back the game
// as it was saved, whatever was changed or declared in between.
@@reset
@@top
\svar,int,loads
\gvar,int,nums[500],n
\gvar,str,texts[200]
\gvar,img,pics[3]
\cal,n=0
@@fill
\cal,nums[n]=n*7-100
\cal,n=n+1
\if,n<500
\jmp,@@fill
\fi
\cal,texts[0]="first",texts[199]="the last of the texts"
\scp,dat
\s,"many.svd"
// Every load comes back here.
\cal,loads=loads+1
\if,loads<3
\cal,nums[499]=0,texts[199]="changed",n=-1
\gvar,str,extra[1000]
\cal,extra[999]="not saved"
\scp,dat
\l,"many.svd"
\fi
