// A substitution applied to its own result twelve times would grow the text
// eightfold each time: it stops at the longest text a script holds.
@@reset
@@top
\gvar,int,i,length,unchanged
\gvar,str,text,before
\cal,text="a"
\for,i=0,i<12,i++\cal,before=text\bsub,"s/a/aaaaaaaa/g",text\cal,text=ResultStr[0]\next
\len,text
\cal,length=ResultInt[0]
\if,text==before\cal,unchanged=1\fi
