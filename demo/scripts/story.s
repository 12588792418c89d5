// vnrun demo: the story, up to the choice and its two routes.
@@@lib.s

@@start
\cal,Route=0
\cal,Resuming=0
\sub,@@ChangeBackground,self,"bg_room.jpg"
\sub,@@ShowWindow
\sub,@@Speaker,self,""
\scp,win
\t,{夕方の部屋。窓の外で[rb,茜色,あかねいろ]の空がゆっくりと暮れていく。}
\sub,@@Page
\sub,@@Enter
\sub,@@Speaker,self,"ミサキ"
\scp,win
\t,{「こんばんは！　今日はこの[rb,物語,ものがたり]の案内役をするね。」}
\sub,@@Page
\scp,win
\t,{「読んだ文はバックログに残るから、あとで読み返せるよ。」}
\sub,@@Page
\scp,win
\t,{「ここで一度、[rb,記録,セーブ]しておくね。」}
\sub,@@Page

// A load from the title comes back right after this line.
\scp,dat
\s,"demo.svd"
\if,Resuming==1
\cal,Resuming=0
\sub,@@Speaker,self,"ミサキ"
\scp,win
\t,{「おかえり！　セーブしたところから続きだよ。」}
\sub,@@Page
\fi

\sub,@@Speaker,self,"ミサキ"
\scp,win
\t,{「ねえ、これからどうしようか？」}
\msg
\sub,@@Button,self,b1,150,"外に出る",1
\sub,@@Button,self,b2,220,"部屋にいる",2
\btn
\sub,@@Chime
\cal,Route=ResultBtnInt[0]
\sub,@@HideButtons
\scp,win
\lg
\cc
\t,{[pi,0,18]}
\if,Route==1
\jmp,@@outside
\fi
\jmp,@@inside

@@outside
\sub,@@Speaker,self,""
\scp,chara
\a,0,400
\wait,400
\sub,@@ChangeBackground,self,"bg_sky.png"
\scp,chara
\p,420,60,100,0
\a,255,600
\wait,600
\sub,@@Speaker,self,"ミサキ"
\scp,win
\t,{「いい風！　[rb,夏空,なつぞら]がどこまでも続いてるね。」}
\sub,@@Page
\jmp,@@ending,"ending.s"

@@inside
\sub,@@Speaker,self,"ミサキ"
\scp,win
\t,{「じゃあ、お茶をいれてくるね。ちょっと待ってて。」}
\sub,@@Page
\scp,chara
\p,600,60,100,800
\a,0,800
\wait,800
\sub,@@Speaker,self,""
\scp,win
\t,{部屋には[rb,静寂,しじま]だけが残った。}
\sub,@@Page
\jmp,@@ending,"ending.s"
