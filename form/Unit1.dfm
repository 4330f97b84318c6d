object Form1: TForm1
  Left = 223
  Top = 256
  Width = 579
  Height = 480
  ClientWidth = 571
  ClientHeight = 453
  Caption = 'Nobelune'
  Color = clBtnFace
  Font.Charset = SHIFTJIS_CHARSET
  Font.Color = clWindowText
  Font.Height = -12
  Font.Name = 'ＭＳ Ｐゴシック'
  Font.Style = []
  OldCreateOrder = False
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 12
  object Label1: TLabel
    Left = 456
    Top = 16
    Width = 58
    Height = 12
    Caption = '求める桁数'
  end
  object Label2: TLabel
    Left = 480
    Top = 40
    Width = 33
    Height = 12
    Caption = 'Label2'
  end
  object Button1: TButton
    Left = 456
    Top = 88
    Width = 89
    Height = 41
    Caption = '計算'
    TabOrder = 0
    OnClick = Button1Click
  end
  object Memo1: TMemo
    Left = 40
    Top = 16
    Width = 385
    Height = 417
    Font.Charset = SHIFTJIS_CHARSET
    Font.Color = clWindowText
    Font.Height = -16
    Font.Name = 'ＭＳ 明朝'
    Font.Style = []
    Lines.Strings = (
      'Memo1')
    ParentFont = False
    TabOrder = 1
  end
  object ComboBox1: TComboBox
    Left = 456
    Top = 32
    Width = 89
    Height = 20
    Font.Charset = SHIFTJIS_CHARSET
    Font.Color = clWindowText
    Font.Height = -12
    Font.Name = 'ＭＳ 明朝'
    Font.Style = []
    ItemHeight = 12
    ParentFont = False
    TabOrder = 2
    Items.Strings = (
      '   10000'
      '   20000'
      '   30000'
      '   40000'
      '   50000'
      '   60000'
      '   70000'
      '   80000'
      '   90000'
      '  100000')
  end
  object Button2: TButton
    Left = 456
    Top = 160
    Width = 89
    Height = 41
    Caption = '記録'
    TabOrder = 3
    OnClick = Button2Click
  end
  object Button3: TButton
    Left = 456
    Top = 232
    Width = 89
    Height = 41
    Caption = '終了'
    TabOrder = 4
    OnClick = Button3Click
  end
  object Memo2: TMemo
    Left = 456
    Top = 304
    Width = 89
    Height = 129
    Font.Charset = SHIFTJIS_CHARSET
    Font.Color = clWindowText
    Font.Height = -12
    Font.Name = 'ＭＳ 明朝'
    Font.Style = []
    Lines.Strings = (
      'ガウスの公式'
      'π='
      '  48*T(1/18)'
      ' +32*T(1/57)'
      ' -20*T(1/239)'
      '(Tはtan-1)'
      'を利用して'
      '計算します ')
    ParentFont = False
    TabOrder = 5
  end
end
